# zelvo_proto_library(<target> [PROTO_ROOT <dir>] <proto files...>)
#
# Compiles .proto files with protoc and the gRPC C++ plugin at build time and builds the generated
# code into a static library. Generated files go to the build tree, laid out as the .proto files are
# under PROTO_ROOT (default: the project root), so with the default root "testing/proto/x.proto"
# is included as "testing/proto/x.pb.h" or "testing/proto/x.grpc.pb.h", and imports between .proto
# files are written relative to the same root.
function(zelvo_proto_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROTO_ROOT" "")
  if(NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zelvo_proto_library(${target}): no .proto files given")
  endif()
  if(arg_PROTO_ROOT)
    get_filename_component(root "${arg_PROTO_ROOT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    set(root "${PROJECT_SOURCE_DIR}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated")
  file(MAKE_DIRECTORY "${out}")

  set(generated)
  set(protos)
  foreach(proto IN LISTS arg_UNPARSED_ARGUMENTS)
    get_filename_component(abs "${proto}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH rel "${root}" "${abs}")
    if(rel MATCHES "^\\.\\./")
      message(FATAL_ERROR "zelvo_proto_library(${target}): ${abs} is outside the root ${root}")
    endif()
    string(REGEX REPLACE "\\.proto$" "" stem "${rel}")
    list(APPEND generated "${out}/${stem}.pb.h" "${out}/${stem}.pb.cc"
                          "${out}/${stem}.grpc.pb.h" "${out}/${stem}.grpc.pb.cc")
    list(APPEND protos "${abs}")
  endforeach()

  # One protoc run for all files of the library, so that imports among them resolve together.
  add_custom_command(
    OUTPUT ${generated}
    COMMAND protobuf::protoc
      --proto_path=${root}
      --cpp_out=${out}
      --grpc_out=${out}
      --plugin=protoc-gen-grpc=$<TARGET_FILE:gRPC::grpc_cpp_plugin>
      ${protos}
    DEPENDS ${protos} protobuf::protoc gRPC::grpc_cpp_plugin
    COMMENT "Generating C++ code for ${target}"
    VERBATIM)

  add_library(${target} STATIC ${generated})
  # qt_standard_project_setup turns these on for every target; generated code has no Qt in it.
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(${target} PUBLIC "${out}")
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf gRPC::grpc++)
  # Warnings in generated code are not ours to fix.
  target_compile_options(${target} PRIVATE -w)
endfunction()
