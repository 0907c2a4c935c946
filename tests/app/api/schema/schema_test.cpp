// The compiled backend schema, read back through its descriptors: the counts of the whole schema, the
// unusual fields, and how answers decode (unknown enumeration numbers, empty answers, the one-of).
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <map>
#include <set>

#include "app/api/schema/paymentgateway.pb.h"
#include "app/api/schema/usermanager_auth.pb.h"
#include "app/api/schema/usermanager_service.pb.h"
#include "app/api/schema/xray.pb.h"

namespace zelvo {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// The files are looked up on the first call and the list is kept for later calls, so a missing
// file is reported only in the test that calls first. The pool finds a file by the path it was
// compiled under, hence the directory and extension around each name. The descriptors belong to
// the pool; callers must not delete them.
const std::vector<const FileDescriptor*>& schemaFiles() {
    static const std::vector<const FileDescriptor*> files = [] {
        std::vector<const FileDescriptor*> out;
        for (const char* name : {"paymentgateway", "usermanager_auth", "usermanager_account", "usermanager_billing",
                                 "usermanager_support", "usermanager_service", "xray"}) {
            const auto* file = DescriptorPool::generated_pool()->FindFileByName(std::string("app/api/schema/") + name +
                                                                                ".proto");
            EXPECT_NE(file, nullptr) << name;
            // A missing file is left out so that the loops over the list never meet a null
            // pointer.
            if (file) out.push_back(file);
        }
        return out;
    }();
    return files;
}

// Names a field's type in the words the expected tables use, such as "string" or "repeated
// message". Maps must be tested first: a descriptor shows a map as a repeated message field, so a
// later test would count it as "repeated message".
std::string kindOf(const FieldDescriptor* f) {
    if (f->is_map()) return "map";
    std::string kind = f->is_repeated() ? "repeated " : "";
    if (f->type() == FieldDescriptor::TYPE_MESSAGE) return kind + "message";
    if (f->type() == FieldDescriptor::TYPE_ENUM) return kind + "enum";
    return kind + f->type_name();
}

TEST(ApiSchemaTest, HasTheMessagesFieldsEnumerationsAndCallsOfTheBackend) {
    std::map<std::string, int> messagesByPackage;
    std::map<std::string, int> fieldKinds;
    int fields = 0, enums = 0, required = 0, oneofs = 0;
    std::map<std::string, int> calls;
    for (const FileDescriptor* file : schemaFiles()) {
        // The decoding test below depends on this syntax: it gives closed enumerations, and
        // presence for single scalar fields.
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2) << file->name();
        enums += file->enum_type_count();
        // Only top-level messages are visited. The entry type generated for a map is nested in its
        // message, so neither it nor its key and value fields enter the counts.
        for (int i = 0; i < file->message_type_count(); ++i) {
            const Descriptor* m = file->message_type(i);
            ++messagesByPackage[file->package()];
            // Counts the one-ofs written in the schema, without those the compiler makes up for
            // optional fields in proto3.
            oneofs += m->real_oneof_decl_count();
            for (int j = 0; j < m->field_count(); ++j) {
                ++fields;
                ++fieldKinds[kindOf(m->field(j))];
                required += m->field(j)->is_required();
            }
        }
        for (int i = 0; i < file->service_count(); ++i) calls[file->service(i)->full_name()] = file->service(i)->method_count();
    }
    // The empty key stands for files that declare no package.
    EXPECT_EQ(messagesByPackage, (std::map<std::string, int>{{"", 20}, {"paymentgateway", 24}, {"usermanager", 86}}));
    EXPECT_EQ(fields, 740);
    // The kinds must add up to the field total above, 740, since each field is counted under one
    // kind; a map counts as one field. When the schema changes, both expectations have to change
    // together.
    EXPECT_EQ(fieldKinds, (std::map<std::string, int>{{"string", 415}, {"bool", 117}, {"int64", 52}, {"uint64", 27},
                                                      {"int32", 25}, {"uint32", 21}, {"bytes", 1}, {"enum", 18},
                                                      {"message", 24}, {"repeated message", 19},
                                                      {"repeated string", 17}, {"map", 4}}));
    EXPECT_EQ(enums, 13);
    EXPECT_EQ(required, 0);
    EXPECT_EQ(oneofs, 1);
    EXPECT_EQ(calls, (std::map<std::string, int>{{"usermanager.UserManager", 38},
                                                 {"paymentgateway.PaymentGateway", 10},
                                                 {"XrayManager", 3},
                                                 {"XrayServer", 1}}));
}

TEST(ApiSchemaTest, UnusualFieldsHaveTheirNumbersAndTypes) {
    struct Case {
        const char* message;
        const char* field;
        int number;
        const char* kind;
    };
    // Messages are given by full name, so those without a package, such as ServerInfo, stand
    // alone.
    const Case cases[] = {
        {"paymentgateway.InitDepositRequest", "fiat", 10, "message"},
        {"paymentgateway.InitDepositRequest", "crypto", 11, "message"},
        {"paymentgateway.InitDepositRequest", "telegram_stars", 12, "message"},
        {"paymentgateway.InitDepositRequest", "purpose", 13, "string"},
        {"paymentgateway.PaymentGatewayStatusResponse", "message", 3, "string"},
        {"usermanager.AuthenticateResponse", "attrs", 5, "map"},
        {"usermanager.RefreshTokenResponse", "attrs", 6, "map"},
        {"usermanager.AuthenticateResponse", "device_limit_state", 10, "message"},
        {"usermanager.GetMeResponse", "error_code", 27, "string"},
        {"usermanager.GetMeResponse", "included_traffic_gb", 31, "int64"},
        {"usermanager.GetDiagnosticProbeManifestResponse", "report_max_bytes", 5, "uint32"},
        {"ServerInfo", "id", 1, "uint32"},
        {"ServerInfo", "port", 3, "string"},
        {"ServerInfo", "mode", 11, "enum"},
        {"PurchaseTrafficPackageWithBalanceResponse", "package", 3, "message"},
        {"GenerateRouteConnectionConfigResponse", "message", 8, "string"},
        {"GetClientAppSnapshotResponse", "profile", 4, "message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message) + "." + c.field);
        const Descriptor* m = DescriptorPool::generated_pool()->FindMessageTypeByName(c.message);
        // A failed assertion leaves the whole test, so the remaining cases and the checks after
        // the loop do not run; the trace names the case that stopped it.
        ASSERT_NE(m, nullptr);
        const FieldDescriptor* f = m->FindFieldByName(c.field);
        ASSERT_NE(f, nullptr);
        if (c.number) EXPECT_EQ(f->number(), c.number);
        EXPECT_EQ(kindOf(f), c.kind);
        // Repeated fields and maps have no presence of their own, so they pass by the second
        // condition.
        EXPECT_TRUE(f->has_presence() || f->is_repeated());
    }
    // The one bytes field, the map entries' key 1 and value 2, and the snapshot's profile type.
    int bytesFields = 0;
    for (const FileDescriptor* file : schemaFiles())
        for (int i = 0; i < file->message_type_count(); ++i)
            for (int j = 0; j < file->message_type(i)->field_count(); ++j)
                bytesFields += file->message_type(i)->field(j)->type() == FieldDescriptor::TYPE_BYTES;
    EXPECT_EQ(bytesFields, 1);
    // For the map field `attrs` the compiler generates a nested message AttrsEntry; on the wire
    // the map is a repeated field of that message.
    const Descriptor* attrs = usermanager::AuthenticateResponse::descriptor()->FindNestedTypeByName("AttrsEntry");
    ASSERT_NE(attrs, nullptr);
    EXPECT_EQ(attrs->FindFieldByName("key")->number(), 1);
    EXPECT_EQ(attrs->FindFieldByName("value")->number(), 2);
    // The snapshot has no package but reuses the profile message of another one, so both calls
    // give the same C++ type.
    EXPECT_EQ(GetClientAppSnapshotResponse::descriptor()->FindFieldByName("profile")->message_type()->full_name(),
              "usermanager.GetMeResponse");
    // Field-number gaps stay unused.
    for (int gap = 3; gap <= 9; ++gap)
        EXPECT_EQ(paymentgateway::InitDepositRequest::descriptor()->FindFieldByNumber(gap), nullptr) << gap;
    // Old or foreign data may carry a retired number, so giving one a new meaning could make it
    // decode wrongly.
    for (int gap : {6, 13, 14})
        EXPECT_EQ(usermanager::GetMeResponse::descriptor()->FindFieldByNumber(gap), nullptr) << gap;
}

TEST(ApiSchemaTest, CallsHaveTheirPathsAndSharedAnswerTypes) {
    const auto* um = DescriptorPool::generated_pool()->FindServiceByName("usermanager.UserManager");
    ASSERT_NE(um, nullptr);
    EXPECT_EQ(um->FindMethodByName("ExchangeTelegramAuthChallenge")->output_type()->full_name(),
              "usermanager.AuthenticateResponse");
    EXPECT_EQ(um->FindMethodByName("ResolveDeviceLimit")->output_type()->full_name(), "usermanager.AuthenticateResponse");
    const auto* pg = DescriptorPool::generated_pool()->FindServiceByName("paymentgateway.PaymentGateway");
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(pg->FindMethodByName("GetStatus")->input_type()->full_name(), "paymentgateway.PaymentGatewayStatusRequest");
    EXPECT_EQ(pg->FindMethodByName("InitCryptoDeposit")->output_type()->full_name(), "paymentgateway.InitDepositResponse");
    // A method's full name is its service's full name plus its own; XrayServer has no package in
    // front.
    EXPECT_NE(DescriptorPool::generated_pool()->FindMethodByName("XrayServer.GetServersList"), nullptr);
}

// Field 11 (mode) of ServerInfo, as varint `number`, after field 1 (id) = 7.
std::string serverInfoWithMode(std::uint64_t number) {
    std::string bytes;
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream out(&stream);
    // A tag is the field number shifted left by three, plus the wire type: field 1 as a varint is
    // 8, field 11 is 88. Type 2, used below for field 999, means a length followed by that many
    // bytes.
    out.WriteTag((1 << 3) | 0);
    out.WriteVarint32(7);
    out.WriteTag((11 << 3) | 0);
    out.WriteVarint64(number);
    out.WriteTag((999 << 3) | 2);  // a field the type does not know is skipped
    out.WriteVarint32(2);
    out.WriteRaw("zz", 2);
    return bytes;
}

TEST(ApiSchemaTest, AnswersDecodeWithClosedEnumerationsAndDefaults) {
    // The enumeration has no such values, so the parser sets the number aside as an unknown field
    // and leaves `mode` unset. Parsing still succeeds, the id before it is kept, and the getter
    // gives the default.
    for (std::uint64_t number : {4u, 9u, 1000u}) {
        ServerInfo info;
        ASSERT_TRUE(info.ParseFromString(serverInfoWithMode(number)));
        EXPECT_EQ(info.id(), 7u);
        EXPECT_EQ(info.mode(), XRAY_SERVER_ROUTE_MODE_UNSPECIFIED) << number;
    }
    ServerInfo gaming;
    ASSERT_TRUE(gaming.ParseFromString(serverInfoWithMode(3)));
    EXPECT_EQ(gaming.mode(), XRAY_SERVER_ROUTE_MODE_GAMING);

    usermanager::AuthenticateResponse empty;
    // Zero bytes are a valid message because no field is required, which the schema count above
    // checks.
    ASSERT_TRUE(empty.ParseFromString(""));
    EXPECT_FALSE(empty.success());
    EXPECT_EQ(empty.access_token(), "");
    EXPECT_FALSE(empty.has_device_limit_state());
    // The getter of an unset message field returns a shared default instance; only the mutable
    // accessor would create and set the field.
    EXPECT_EQ(empty.device_limit_state().effective_limit(), 0);
    EXPECT_FALSE(empty.has_device_limit_state());  // reading did not set it

    GetServersListResponse noServers;
    EXPECT_TRUE(noServers.ParseFromString(""));
    EXPECT_EQ(noServers.servers_size(), 0);
    EXPECT_EQ(usermanager::GetMeRequest().SerializeAsString(), "");

    usermanager::AuthenticateResponse bad;
    // 0x0a is the tag of field 1 with a length. 0xff has its continuation bit set and no byte
    // follows, so the length cannot be read and parsing fails.
    EXPECT_FALSE(bad.ParseFromString(std::string("\x0a\xff", 2)));  // a length beyond the end
}

TEST(ApiSchemaTest, SettingOnePaymentKindClearsTheOthers) {
    paymentgateway::InitDepositRequest request;
    request.set_amount_rub("100");
    // Taking the mutable message is enough to select this kind, even though nothing is set in it.
    // The next line then selects crypto, which clears it.
    request.mutable_fiat();
    request.mutable_crypto()->set_network("TRON");
    EXPECT_FALSE(request.has_fiat());
    EXPECT_EQ(request.payment_kind_case(), paymentgateway::InitDepositRequest::kCrypto);

    // The bytes are read back tag by tag, to show that the dropped kind is gone from what is sent
    // and not just from the accessors. The reader works on `bytes` in place, so the string must
    // outlive it.
    const std::string bytes = request.SerializeAsString();
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              static_cast<int>(bytes.size()));
    std::set<int> numbers;
    // ReadTag gives 0 at the end of the input, which ends the loop.
    while (const std::uint32_t tag = in.ReadTag()) {
        numbers.insert(static_cast<int>(tag >> 3));
        // The value must be stepped over, or its bytes would be read as the next tag.
        ASSERT_TRUE(google::protobuf::internal::WireFormatLite::SkipField(&in, tag));
    }
    // Field 1 is the amount and 11 is crypto; 10, fiat, must be absent.
    EXPECT_EQ(numbers, (std::set<int>{1, 11}));
}

}  // namespace
}  // namespace zelvo
