/*
 * Turns a service and call name into a gRPC path after checking both against the compiled schema,
 * and passes scripted errors and call lookups on to the fake server under that path. A misspelt
 * name therefore throws StateError where the test uses it.
 */
#include "testing/backend/fake_backend.h"

#include <google/protobuf/descriptor.h>

namespace zelvo::testing {

std::string backendMethodPath(std::string_view service, std::string_view call,
                              const google::protobuf::Descriptor* request,
                              const google::protobuf::Descriptor* reply) {
    const std::string name = "/" + std::string(service) + "/" + std::string(call);
    // Holds the descriptors of the generated protobuf code linked into the program.
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    const auto* serviceDescriptor = pool->FindServiceByName(std::string(service));
    if (!serviceDescriptor) throw StateError("the backend schema has no service " + std::string(service));
    const auto* method = serviceDescriptor->FindMethodByName(std::string(call));
    if (!method) throw StateError("the backend schema has no call " + name);
    // Comparing addresses is enough, because a generated message type has a single descriptor in
    // this pool. A null type skips its check, as in enqueueError and callsTo, which know only the
    // names.
    if (request && method->input_type() != request)
        throw StateError(name + " takes " + method->input_type()->full_name() + ", not " + request->full_name());
    if (reply && method->output_type() != reply)
        throw StateError(name + " answers " + method->output_type()->full_name() + ", not " + reply->full_name());
    return name;
}

FakeBackend::FakeBackend(int port, const TestCertificateAuthority& ca) : ca_(ca), server_(port, ca) {}

GrpcEndpoint FakeBackend::endpoint() const {
    return {"127.0.0.1", server_.port(), kTestApiAuthority, ca_.caCertificatePem()};
}

void FakeBackend::enqueueError(std::string_view service, std::string_view call, grpc::StatusCode code,
                               std::string message, std::chrono::milliseconds delay) {
    server_.enqueueError(backendMethodPath(service, call), code, std::move(message), delay);
}

std::vector<FakeGrpcCall> FakeBackend::callsTo(std::string_view service, std::string_view call) const {
    return server_.callsTo(backendMethodPath(service, call));
}

}  // namespace zelvo::testing
