// Options of one backend call attempt: a deadline, fixed metadata and an ordered list of metadata
// providers that run when the attempt starts (so a repeated attempt carries a refreshed token).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/api/transport/grpc_unary_call.h"

namespace zelvo {

// Adds entries to the outgoing metadata of a call to `serviceAddress` ("host:port"). The metadata
// and the address outlive the returned task.
using MetadataProvider = std::function<QCoro::Task<>(GrpcMetadata& metadata, const std::string& serviceAddress)>;

struct ApiCallOptions {
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    GrpcMetadata metadata;  // fixed entries, before the providers' ones
    std::vector<MetadataProvider> providers;

    // A plain call: the deadline and fixed entries only, no identity and no token.
    static ApiCallOptions plain(std::chrono::milliseconds timeout, GrpcMetadata metadata = {});
};

// Sets `key` to `value`, replacing every earlier entry of that name.
void setMetadataEntry(GrpcMetadata& metadata, const std::string& key, std::string value);

// Runs the providers in order over the fixed entries and gives the metadata of one attempt. A failing
// provider fails the attempt before anything is sent; values are checked as gRPC requires.
QCoro::Task<GrpcMetadata> buildCallMetadata(ApiCallOptions options, std::string serviceAddress);

}  // namespace zelvo
