// The backend's services on the fake server: names checked against the schema, and the demo data set
// answering a signed-in client and refusing one without the session.
#include <gtest/gtest.h>

#include "app/api/transport/api_connection.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/usermanager_service.grpc.pb.h"
#include "app/api/schema/xray.grpc.pb.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::kUserManager;

// A path is the full service name and the method between slashes. XrayServer is declared without a
// package, so its path has no prefix before the service name.
TEST(FakeBackendTest, MethodNamesAndTypesAreCheckedAgainstTheSchema) {
    EXPECT_EQ(testing::backendMethodPath(kUserManager, "GetMe"), "/usermanager.UserManager/GetMe");
    EXPECT_EQ(testing::backendMethodPath(testing::kXrayServer, "GetServersList"), "/XrayServer/GetServersList");
    EXPECT_EQ(testing::backendMethodPath("paymentgateway.PaymentGateway", "GetStatus",
                                         nullptr, nullptr), "/paymentgateway.PaymentGateway/GetStatus");
    // One letter is missing from the service name here, and the next line has one too many in the
    // method. Both must throw, because a path built from a typing error would only show up later
    // as a call that nobody answers.
    EXPECT_THROW(testing::backendMethodPath("usermanager.UserManagr", "GetMe"), StateError);
    EXPECT_THROW(testing::backendMethodPath(kUserManager, "GetMee"), StateError);
    FakeBackend backend;
    // GetSelfInfo does not answer GetMeResponse.
    EXPECT_THROW((backend.on<usermanager::GetSelfInfoRequest, usermanager::GetMeResponse>(
                     kUserManager, "GetSelfInfo", [](const auto&, const auto&) { return usermanager::GetMeResponse(); })),
                 StateError);
}

TEST(FakeBackendTest, DemoDataServesASignedInAccount) {
    FakeBackend backend;
    // The demo data is installed before the first connection, so its handlers are in place when
    // the calls arrive.
    testing::installDemoBackendData(backend);
    using usermanager::UserManager;
    auto connection = ApiConnection<UserManager>::open(backend.endpoint());
    try {
        // This call has a deadline but no authorization entry, and is otherwise the same as the
        // one that succeeds below. The token alone makes the difference.
        testing::runTask(connection.call(&UserManager::Stub::async::GetMe, usermanager::GetMeRequest(),
                                         ApiCallOptions::plain(5s)));
        ADD_FAILURE() << "GetMe needs the session";
    } catch (const GrpcError& e) {
        // 16 is gRPC's UNAUTHENTICATED. Checking the number keeps a timeout or a missing handler
        // from passing as the expected refusal.
        EXPECT_EQ(e.code(), 16);
    }
    const auto me = testing::runTask(
        connection.call(&UserManager::Stub::async::GetMe, usermanager::GetMeRequest(),
                        ApiCallOptions::plain(5s, {{"authorization", std::string("Bearer ") + testing::kDemoAccessToken}})));
    EXPECT_TRUE(me.success());
    EXPECT_TRUE(me.subscription_active());
    EXPECT_EQ(me.user_id(), testing::kDemoUserId);

    auto servers = ApiConnection<XrayServer>::open(backend.endpoint());
    // The server list is asked for without a token and still answered: unlike GetMe, it does not
    // need the session.
    const auto list = testing::runTask(
        servers.call(&XrayServer::Stub::async::GetServersList, GetServersListRequest(), ApiCallOptions::plain(5s)));
    // The assertion has to stop the test on a wrong count, since the next line reads the first
    // entry.
    ASSERT_EQ(list.servers_size(), 3);
    EXPECT_EQ(list.servers(0).country(), XRAY_SERVER_COUNTRY_GERMANY);
    // The refused call is recorded as well, so one refusal and one answer make two.
    EXPECT_EQ(backend.callsTo(kUserManager, "GetMe").size(), 2u);
}

}  // namespace
}  // namespace zelvo
