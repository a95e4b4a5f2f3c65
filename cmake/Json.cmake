# nlohmann json, header-only, as target tovin_json. The cross build must not search the build
# machine's /usr/include (its C headers would shadow the target's), so it sees the library's one
# folder through a link in the build tree.
if(NOT TARGET tovin_json)
  find_path(TOVIN_NLOHMANN_JSON_DIR NAMES nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TOVIN_NLOHMANN_JSON_DIR)
    message(FATAL_ERROR "nlohmann json not found: run scripts/bootstrap.sh (package nlohmann-json3-dev)")
  endif()
  set(tovin_json_include "${CMAKE_BINARY_DIR}/third_party/nlohmann-json")
  if(NOT EXISTS "${tovin_json_include}/nlohmann")
    file(MAKE_DIRECTORY "${tovin_json_include}")
    file(CREATE_LINK "${TOVIN_NLOHMANN_JSON_DIR}/nlohmann" "${tovin_json_include}/nlohmann" SYMBOLIC)
  endif()
  add_library(tovin_json INTERFACE)
  target_include_directories(tovin_json SYSTEM INTERFACE "${tovin_json_include}")
endif()
