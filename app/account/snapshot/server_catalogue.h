// The locations of the app snapshot's route catalogue, as the server maps the server list reads.
//
// A server map has exactly these keys, in this order: "id" (decimal text of the numeric route id),
// "name", "flag", "code", "city", "mode" ("STANDARD", "GAMING" or "ZELVO_5G"), "billable",
// "connectable", "quota_limit_exceeded", "reliability_tags", "display_label", "route_id",
// "diagnostic_capable", "config" ({"address", "port", "isPro", "connections"}, in this order).
#pragma once

#include <optional>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>
#include <nlohmann/json.hpp>

#include "app/api/schema/xray.pb.h"

namespace zelvo {

// Keeps its keys in the order they were written.
using ServerMap = nlohmann::ordered_json;

// The map of one route option; none when neither its display nor its route names a country.
std::optional<ServerMap> serverCatalogueEntry(const XrayRouteOption& option);

// The maps of the options that give one, in order.
std::vector<ServerMap> serverCatalogueMaps(const google::protobuf::RepeatedPtrField<XrayRouteOption>& options);

}  // namespace zelvo
