// Ids of the program's resources and of the controls in its dialogs. The
// resource script includes this file and so may the code, so it holds only
// #define lines of numbers.
#pragma once

#define IDC_STATIC (-1)

// Dialogs and their controls.
#define IDD_SAVE_STYLE 110
#define IDC_STYLE_NAME 1056
#define IDD_SCRIPT_ERROR 253
#define IDC_SCRIPT_LINE 1162
#define IDC_ERROR_TEXT 1272
#define IDC_VIEW_SCRIPT 1275

// The style pages: resize, shadow, background colour.
#define IDD_RESIZE 107
#define IDC_ENABLE_RESIZE 1082
#define IDC_RESIZE_WIDTH 1019
#define IDC_RESIZE_HEIGHT 1020
#define IDC_RESIZE_PERCENTS 1057
#define IDC_RESIZE_MODE 1034
#define IDC_SHARPEN 1116
#define IDD_SHADOW 105
#define IDC_ENABLE_SHADOW 1068
#define IDC_SHADOW_ANGLE 1030
#define IDC_SHADOW_DISTANCE 1033
#define IDC_SHADOW_FOCUS 1023
#define IDC_SHADOW_INTENSITY 1024
#define IDD_BACKGROUND 104
#define IDC_BACKGROUND_COLOR 1046
#define IDC_TRANSPARENT_BACKGROUND 1132

// Pictures.
#define IDP_NO_TEXTURE 162

// Cursors.
#define IDC_EYEDROPPER 106
// The thumbnail grid's drag: a drop allowed, and none.
#define IDC_DROP_ALLOWED 102
#define IDC_NO_DROP 103

// Web pages.
#define IDH_CSS_SAMPLE 219

// Strings.
#define IDS_DUPLICATE_NAMES 1090
#define IDS_NOTHING_TO_PROCESS 1093
#define IDS_FILE_EXISTS 1096
#define IDS_CANNOT_CREATE_FOLDER 1102
#define IDS_NO_TEMPLATES 1155
#define IDS_CANNOT_READ_SCRIPT 1157
#define IDS_PARAMETER_WITHOUT_NAME 1159
#define IDS_PARAMETER_WITHOUT_FIELD 1161
#define IDS_TEMPLATE_ERROR 1163
#define IDS_NO_SCRIPT_FILE 1167
#define IDS_FILE_WITHOUT_SOURCE 1170
#define IDS_CANNOT_COPY_FILE 1173
#define IDS_CANNOT_LOAD_SCREENSHOT 1174
#define IDS_NO_SCREENSHOT 1176
#define IDS_STRING_WITHOUT_DOLLAR 1194
#define IDS_FOLDER_MISSING 1198
#define IDS_INVALID_FOLDER_NAME 1200
#define IDS_NO_DEFAULT_BACKGROUND 1251
#define IDS_BAD_DEFAULT_BACKGROUND 1253
#define IDS_PROGRAM_VERSION 1265
#define IDS_NOT_A_PLAIN_NAME 2401
#define IDS_FILE_OUTSIDE_FOLDER 2402
#define IDS_DIRECTORY_OUTSIDE_FOLDER 2403

// The preview: its progress bar's skin, the zoom buttons' pictures and the
// pan cursor.
#define IDP_PROGRESS_SKIN 107
#define IDP_ZOOM_IN 159
#define IDP_ZOOM_OUT 160
#define IDC_PAN 104

// The marker page.
#define IDD_MARKER 103
#define IDC_OPACITY 1022
#define IDC_MARKER_BROWSE 1043
#define IDC_OFFSET_X 1060
#define IDC_MARKER_FILE 1075
#define IDC_OFFSET_Y 1077
#define IDC_SCALE 1078
#define IDC_ENABLE_MARKER 1080
// Its placement grid, row by row from the top left.
#define IDC_PLACE_TOP_LEFT 1079
#define IDC_PLACE_TOP_CENTRE 1085
#define IDC_PLACE_TOP_RIGHT 1091
#define IDC_PLACE_MIDDLE_LEFT 1081
#define IDC_PLACE_CENTRE 1087
#define IDC_PLACE_MIDDLE_RIGHT 1094
#define IDC_PLACE_BOTTOM_LEFT 1083
#define IDC_PLACE_BOTTOM_CENTRE 1089
#define IDC_PLACE_BOTTOM_RIGHT 1097
#define IDP_PLACE_TOP_LEFT 163
#define IDP_PLACE_TOP_CENTRE 164
#define IDP_PLACE_TOP_RIGHT 165
#define IDP_PLACE_MIDDLE_LEFT 172
#define IDP_PLACE_CENTRE 167
#define IDP_PLACE_MIDDLE_RIGHT 168
#define IDP_PLACE_BOTTOM_LEFT 169
#define IDP_PLACE_BOTTOM_CENTRE 170
#define IDP_PLACE_BOTTOM_RIGHT 171

// The naming page, the batch wizard's first.
#define IDD_NAMING 109
#define IDC_NUMBER_START 1025
#define IDC_AFFIX_MODE 1035
#define IDC_NUMBER_WIDTH 1059
#define IDC_AFFIX_TEXT 1073
#define IDC_EXAMPLE_NAME 1122
#define IDC_USE_AFFIX 1128
#define IDC_USE_NUMBER 1130
#define IDC_IGNORE_NAME 1143
#define IDP_NAMING_SIDE 224
#define IDS_BATCH_STEP_1 1206
#define IDS_BATCH_NAMING_SUBTITLE 1208
#define IDS_BATCH_WIZARD 1223

// The colour picker's texts as the option pages pass them.
#define IDS_PICK_FROM_SCREEN 1098
#define IDS_MORE_COLORS 1100
