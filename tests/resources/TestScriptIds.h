// Ids of the test script; C++ and the resource compiler both read this file.
#pragma once

#define IDC_STATIC (-1)
#define IDD_EVERYTHING 5000
#define IDC_NAME 5001
#define IDC_LIST 5002
#define IDM_POPUP 5010
#define IDM_OPEN 5011
#define IDM_QUIT 5012
#define IDM_NESTED 5013
#define IDA_KEYS 5020
#define IDS_ESCAPES 5030
#define IDS_QUOTES 5031
#define IDS_UNICODE 5032
#define IDB_PALETTE 5040
#define IDB_CORE 5041
#define IDP_SWATCH 5042
#define IDH_HELP 5043
#define IDI_DISC 5044
#define IDC_POINTER 5045
#define IDH_EMPTY 5046
