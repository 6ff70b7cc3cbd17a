pkg_check_modules(UPDATES_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
vyre_test(updater_tests SOURCES tests/updater_tests.cpp
  LIBS vyre_shell_account vyre_fw_headless vyre_base_http PkgConfig::UPDATES_HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
vyre_test(vyrebrowser_tests SOURCES tests/vyrebrowser_tests.cpp LIBS vyre_shell_account vyre_fw_headless)
target_compile_definitions(vyrebrowser_tests PRIVATE
  VYRE_SCRIPTED_INSTALLER="${CMAKE_CURRENT_SOURCE_DIR}/tests/resources/scripted-installer.sh"
  VYRE_SIM_TOOL="$<TARGET_FILE:vyre-sim>")
add_dependencies(vyrebrowser_tests vyre-sim)
