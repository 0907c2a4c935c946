# The shared cores: small libraries of plain C++ that App, the tests, the benchmarks and the fuzz targets
# all link, so none of them lists another target's sources. Only zelvo_base holds state (the log sinks),
# so it is shared and exists once per process; the others are static and stateless.

# Error types, the tagged log and the text helpers (std; Qt Core for Unicode case folding).
add_library(zelvo_base SHARED
  ${PROJECT_SOURCE_DIR}/engine/core/errors.cpp
  ${PROJECT_SOURCE_DIR}/engine/core/logger.cpp
  ${PROJECT_SOURCE_DIR}/engine/core/text.cpp)
target_include_directories(zelvo_base PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zelvo_base PRIVATE Qt6::Core)

# The standard message codec of the method channels (std only).
add_library(zelvo_codec STATIC
  ${PROJECT_SOURCE_DIR}/engine/channels/encodable_value.cpp
  ${PROJECT_SOURCE_DIR}/engine/channels/standard_message_codec.cpp)
target_link_libraries(zelvo_codec PUBLIC zelvo_base)

# The tunnel-core configuration: share-link conversion, routing and DNS layout, checks (std + JSON).
add_library(zelvo_tunnel_config STATIC
  ${PROJECT_SOURCE_DIR}/app/connection/tunnel/default_tunnel_config.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/tunnel/dns_layout.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/tunnel/proxy_endpoint.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/tunnel/tunnel_config.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/tunnel/tunnel_config_access.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/tunnel/tunnel_config_validator.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/tunnel/vless_link_converter.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/routes/bypass_routing.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/routes/country_bypass_cidrs.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/routes/ipv4_route.cpp
  ${PROJECT_SOURCE_DIR}/app/routing/bypass_rule_checks.cpp)
target_link_libraries(zelvo_tunnel_config PUBLIC zelvo_base nlohmann_json::nlohmann_json)

# The VPN conflict analysis over route tables and resolver lists (Qt Core for its text handling).
add_library(zelvo_conflict_analysis STATIC
  ${PROJECT_SOURCE_DIR}/app/connection/conflict/vpn_conflict_analyser.cpp
  ${PROJECT_SOURCE_DIR}/app/connection/routes/ipv4_cidr.cpp)
target_link_libraries(zelvo_conflict_analysis PUBLIC zelvo_tunnel_config Qt6::Core)

# The encrypted recovery backup file and the recovery phrase's normal form (std, JSON, OpenSSL).
add_library(zelvo_recovery_backup STATIC
  ${PROJECT_SOURCE_DIR}/app/account/backup/recovery_backup.cpp
  ${PROJECT_SOURCE_DIR}/app/account/recovery/recovery_phrase.cpp
  ${PROJECT_SOURCE_DIR}/app/account/recovery/recovery_word_list.cpp)
target_link_libraries(zelvo_recovery_backup PUBLIC zelvo_base nlohmann_json::nlohmann_json OpenSSL::Crypto)
set_target_properties(zelvo_recovery_backup PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# The debug report's redaction: the text passes and the last test before a report leaves (Qt Core for
# its expressions, the recovery word list for phrases).
add_library(zelvo_report_redaction STATIC ${PROJECT_SOURCE_DIR}/app/support/debug_report_redactor.cpp)
target_link_libraries(zelvo_report_redaction PUBLIC zelvo_base zelvo_recovery_backup nlohmann_json::nlohmann_json Qt6::Core)

# The bridge from gRPC's callback API to App's coroutines: one call on a fresh TLS channel, resumed on
# the Qt main thread (engine's delivery, gRPC). The transport stress test links it without App.
add_library(zelvo_grpc_call STATIC ${PROJECT_SOURCE_DIR}/app/api/transport/grpc_unary_call.cpp)
target_link_libraries(zelvo_grpc_call PUBLIC engine gRPC::grpc++)
set_target_properties(zelvo_grpc_call PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF POSITION_INDEPENDENT_CODE ON)

# They are hot paths the benchmarks measure: optimised whatever the build type.
foreach(core IN ITEMS zelvo_codec zelvo_tunnel_config zelvo_conflict_analysis zelvo_report_redaction)
  target_compile_options(${core} PRIVATE -O2)
  set_target_properties(${core} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endforeach()
set_target_properties(zelvo_base PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# Sources that belong to a core and must not be compiled into the library that globs their folder.
set(ZELVO_CORE_SOURCE_REGEX
  "/engine/core/(errors|logger|text)\\.cpp$|/engine/channels/(encodable_value|standard_message_codec)\\.cpp$|/app/connection/tunnel/(default_tunnel_config|dns_layout|proxy_endpoint|tunnel_config|tunnel_config_access|tunnel_config_validator|vless_link_converter)\\.cpp$|/app/connection/routes/(bypass_routing|country_bypass_cidrs|ipv4_route|ipv4_cidr)\\.cpp$|/app/routing/bypass_rule_checks\\.cpp$|/app/connection/conflict/vpn_conflict_analyser\\.cpp$|/app/account/backup/recovery_backup\\.cpp$|/app/account/recovery/(recovery_phrase|recovery_word_list)\\.cpp$|/app/support/debug_report_redactor\\.cpp$|/app/api/transport/grpc_unary_call\\.cpp$")
