/*
 * Builds the metadata of a call from a copy of the fixed entries, which each provider then edits
 * in turn.
 */
#include "app/api/transport/api_call_options.h"

#include <algorithm>

namespace zelvo {

ApiCallOptions ApiCallOptions::plain(std::chrono::milliseconds timeout, GrpcMetadata metadata) {
    ApiCallOptions options;
    options.timeout = timeout;
    options.metadata = std::move(metadata);
    return options;
}

void setMetadataEntry(GrpcMetadata& metadata, const std::string& key, std::string value) {
    // Setting a to 3 in [a=1, b=2, a=0] gives [b=2, a=3]: the entry moves to the end.
    std::erase_if(metadata, [&](const auto& entry) { return entry.first == key; });
    metadata.emplace_back(key, std::move(value));
}

QCoro::Task<GrpcMetadata> buildCallMetadata(ApiCallOptions options, std::string serviceAddress) {
    GrpcMetadata metadata = options.metadata;
    for (const MetadataProvider& provider : options.providers) {
        auto adding = provider(metadata, serviceAddress);
        co_await std::move(adding);
    }
    // Checked last, so that entries added by providers are covered too.
    validateMetadata(metadata);
    co_return metadata;
}

}  // namespace zelvo
