// The places a test or benchmark program is given by its build (see
// quillix_places in the top CMakeLists.txt): QUILLIX_LOOK_DIR and its kin
// stand for these calls, so only the build's own small sources name the
// folders of a checkout. Each answers a path as it stands.
#pragma once

const char* quillix_test_data();
const char* quillix_look_dir();
const char* quillix_golden_dir();
const char* quillix_app_resources();
const char* quillix_ftp_server_script();
const char* quillix_program_dir();
const char* quillix_program_file();
const char* quillix_rc_program();
const char* quillix_signal_report();
const char* quillix_place_of_every_byte();
