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
#define IDD_JPEG_OPTIONS 113
#define IDC_JPEG_PREVIEW 1000
#define IDC_JPEG_ZOOM_OUT 1006
#define IDC_JPEG_ZOOM_IN 1008
#define IDC_JPEG_QUALITY 1040
#define IDC_JPEG_QUALITY_SLIDER 1109
#define IDC_JPEG_FILE_SIZE 1110
#define IDC_JPEG_ZOOM_TEXT 1111
#define IDC_JPEG_STANDARD 1112
#define IDC_JPEG_OPTIMIZED 1113
#define IDC_JPEG_PROGRESSIVE 1114
#define IDC_JPEG_LOSSLESS 1115
#define IDC_ZOOM_BOX 1188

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
// The end of a run that could not write every picture.
#define IDS_RUN_PICTURES_WRITTEN 2300
#define IDS_RUN_NO_PICTURE_WRITTEN 2301
#define IDS_RUN_PICTURE_NOT_WRITTEN 2302
#define IDS_RUN_MORE_NOT_WRITTEN 2303
#define IDS_PICTURE_NOT_READ 2304
#define IDS_PICTURE_NOT_WRITTEN 2305
#define IDS_GALLERY_PICTURES_MADE 2306
#define IDS_GALLERY_NO_PICTURE_MADE 2307
#define IDS_GALLERY_PICTURE_MADE 2308
#define IDS_RUN_STOPPED 2310
#define IDS_RUN_NOT_TRIED 2311
#define IDS_RUN_STOPPED_NO_ROOM 2312
#define IDS_RUN_WRITTEN_NOT_TRIED 2313
// The same for one picture where the text counts, and the word for what
// became of the pictures a run made.
#define IDS_RUN_PICTURE_WRITTEN 2314
#define IDS_RUN_ONE_NOT_TRIED 2315
#define IDS_RUN_ONE_WRITTEN_NOT_TRIED 2316
#define IDS_RUN_WRITTEN_ONE_NOT_TRIED 2317
#define IDS_RUN_ONE_WRITTEN_ONE_NOT_TRIED 2318
#define IDS_RUN_WRITTEN 2319
#define IDS_RUN_PREPARED_FOR_MAIL 2320
// A picture a stopped run never reached, one whose run told no reason, and
// the gallery's pictures it leaves out.
#define IDS_PICTURE_NOT_TRIED 2331
#define IDS_PICTURE_NOT_MADE 2332
#define IDS_GALLERY_LEFT_OUT 2333
#define IDS_GALLERY_ONE_LEFT_OUT 2334
#define IDS_GALLERY_THE_PICTURE_LEFT_OUT 2335
// A run's count above the one picture it did not write; a run the user
// aborted; files of the user's that a gallery run kept where its pictures
// left out would have gone.
#define IDS_RUN_PICTURES_WRITTEN_ONE_NOT 2340
#define IDS_RUN_PICTURE_WRITTEN_ONE_NOT 2341
#define IDS_RUN_ABORTED 2342
#define IDS_GALLERY_FILES_KEPT 2343
#define IDS_GALLERY_FILE_KEPT 2344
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

// The marker page.
#define IDD_MARKER 103
#define IDC_OPACITY 1022
#define IDC_MARKER_BROWSE 1043
// The line of the marker, frame and mask pages that tells of a picture the
// style names and that cannot be read.
#define IDC_STYLE_FILE_NOTE 1296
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

// The batch wizard's output format and process pages, and its caption.
#define IDD_BATCH_PROCESS 216
#define IDD_BATCH_OUTPUT 217
#define IDC_BROWSE_FOLDER 1003
#define IDC_FORMAT_OPTIONS 1007
#define IDC_OUTPUT_FORMAT 1036
#define IDC_OUTPUT_FOLDER 1037
#define IDC_PROCESS_SELECTED 1117
#define IDC_PROCESS_ALL 1118
#define IDC_BATCH_PROGRESS 1120
#define IDC_OVERWRITE_EXISTING 1123
#define IDC_LEAVE_EXISTING 1124
#define IDC_PROCESS 1234
#define IDS_SELECT_DIRECTORY 1196
#define IDS_BATCH_PROCESS_WIZARD 1204
#define IDS_BATCH_STEP_2 1210
#define IDS_BATCH_OUTPUT_SUBTITLE 1213
#define IDS_BATCH_STEP_3 1216
#define IDS_BATCH_PROCESS_SUBTITLE 1221

// The colour picker's texts as the option pages pass them.
#define IDS_PICK_FROM_SCREEN 1098
#define IDS_MORE_COLORS 1100
// The preview: its progress bar's skin, the zoom buttons' pictures and the
// pan cursor.
#define IDP_PROGRESS_SKIN 107
#define IDP_ZOOM_IN 159
#define IDP_ZOOM_OUT 160
#define IDC_PAN 104

// The frame page and its texture chooser's bar.
#define IDD_FRAME 111
#define IDC_FRAME_NONE 1104
#define IDC_FRAME_STYLED 1105
#define IDC_FRAME_BEVEL 1106
#define IDC_FRAME_WIDTH 1069
#define IDC_FRAME_ROUNDNESS 1070
#define IDC_FRAME_THICKNESS 1071
#define IDC_LIGHT_ANGLE 1074
#define IDC_LIGHT_ALTITUDE 1076
#define IDC_3D_STRENGTH 1144
#define IDC_3D_STRENGTH_LABEL 1108
#define IDC_FRAME_COLOR 1045
#define IDC_KEEP_TEXTURE_COLOR 1092
#define IDC_TEXTURE_SETTINGS 1004
#define IDC_TEXTURE_GROUP 1107
#define IDD_TEXTURE_PROPERTIES 112
#define IDC_TEXTURE_ANGLE 1038
#define IDC_TEXTURE_SCALE 1061
#define IDC_TEXTURE_OFFSET_X 1063
#define IDC_TEXTURE_OFFSET_Y 1027
#define IDC_TEXTURE_OPACITY 1031
#define IDC_TEXTURE_RESET 1044
#define IDC_TEXTURE_DONE 1005

// The mask page.
#define IDD_MASK 106
#define IDC_ENABLE_MASK 1052
#define IDC_MASK_LOAD 1054
#define IDC_MASK_PREVIEW 1053
#define IDC_MASK_INSIDE 1131
#define IDC_MASK_OUTSIDE 1132
#define IDC_MASK_RANDOMIZE 1218

// The wizards' side pictures after the naming page's (drawn by
// pictures/DrawSidePictures.py): the batch wizard's output format and run
// pages, the gallery wizard's template, content, thumbnails, images and
// output pages.
#define IDP_BATCH_FORMAT_SIDE 246
#define IDP_BATCH_RUN_SIDE 247
#define IDP_GALLERY_TEMPLATE_SIDE 228
#define IDP_GALLERY_CONTENT_SIDE 242
#define IDP_GALLERY_THUMBNAILS_SIDE 243
#define IDP_GALLERY_IMAGES_SIDE 244
#define IDP_GALLERY_OUTPUT_SIDE 245

// The image names dialog.
#define IDD_IMAGE_NAMES 271
#define IDC_IMAGE_TITLES 1279
#define IDC_NEW_IMAGE_NAME 1162
#define IDC_IMAGE_NAME_PICTURE 1015

// The gallery wizard's thumbnails and images pages.
#define IDD_GALLERY_THUMBNAILS 209
#define IDC_THUMB_ROWS 1179
#define IDC_THUMB_COLUMNS 1164
#define IDC_THUMB_PER_PAGE 1168
#define IDC_THUMB_JPEG_OPTIONS 1007
#define IDD_GALLERY_IMAGES 212
#define IDC_RESIZE_WEB_IMAGES 1220
#define IDC_WEB_IMAGE_WIDTH 1228
#define IDC_WEB_IMAGE_HEIGHT 1230
#define IDC_WEB_JPEG_QUALITY 1165
#define IDC_WEB_QUALITY_TRACKBAR 1240
#define IDC_WEB_IMAGES_NOTE 1242
#define IDC_EDIT_IMAGE_NAMES 1281
#define IDS_GALLERY_STEP_4 1190
#define IDS_GALLERY_IMAGES_SUBTITLE 1192
#define IDS_GALLERY_STEP_3 1225
#define IDS_GALLERY_THUMBNAILS_SUBTITLE 1227
#define IDS_GALLERY_IMAGES_NOTE 1229

// The gallery wizard's template and content pages; 1231 is the wizard's
// caption on every gallery page.
#define IDD_GALLERY_TEMPLATE 208
#define IDD_GALLERY_CONTENT 211
#define IDC_TEMPLATE_LIST 1172
#define IDC_TEMPLATE_SCREENSHOT 1175
#define IDC_STYLE_LIST 1248
#define IDC_GALLERY_DESCRIPTION 1222
#define IDC_GALLERY_TITLE 1224
#define IDC_GALLERY_COPYRIGHT 1226
#define IDC_GALLERY_HOME_URL 1212
#define IDS_GALLERY_STEP_1 1178
#define IDS_GALLERY_TEMPLATE_SUBTITLE 1181
#define IDS_GALLERY_WIZARD 1231
#define IDS_GALLERY_STEP_2 1233
#define IDS_GALLERY_CONTENT_SUBTITLE 1235
// The e-mail sending: the dialog that renders the images to attach, and the
// mail's texts.
#define IDD_SEND_IMAGES 254
#define IDC_SEND_CANCEL 1276
#define IDC_SEND_PROGRESS 1120
#define IDS_CANNOT_LOAD_MAPI 1255
#define IDS_NO_MAPI_SEND_MAIL 1257
#define IDS_MAIL_SEND_FAILED 1259
#define IDS_NO_FILES_TO_ATTACH 1261
#define IDS_MAIL_IMAGES_KEPT 2431
#define IDS_PRODUCT_WEB_ADDRESS 2404
// The gallery's page font and colour page: the font lists, a colour button
// and its text box for each of the five colours, the sample page's
// placeholder and the colour picker's texts.
#define IDD_CSS_PAGE 210
#define IDC_CSS_FONT_FAMILY 1183
#define IDC_CSS_FONT_SIZE 1186
#define IDC_CSS_BACKGROUND_COLOR 1203
#define IDC_CSS_BACKGROUND_TEXT 1205
#define IDC_CSS_TEXT_COLOR 1191
#define IDC_CSS_TEXT_TEXT 1207
#define IDC_CSS_LINK_COLOR 1193
#define IDC_CSS_LINK_TEXT 1209
#define IDC_CSS_VISITED_COLOR 1195
#define IDC_CSS_VISITED_TEXT 1197
#define IDC_CSS_ACTIVE_COLOR 1199
#define IDC_CSS_ACTIVE_TEXT 1201
#define IDC_CSS_SAMPLE 1238

// The gallery wizard's output folder page, where the gallery is made; the
// colour picker's texts as the page font and colour page passes them.
#define IDD_GALLERY_OUTPUT 213
#define IDC_GALLERY_STATUS 1266
#define IDC_GALLERY_PROGRESS 1120
#define IDC_SHOW_GALLERY 1217
#define IDC_GENERATE 1232
#define IDC_SAVE_PROJECT 1282
#define IDC_UPLOAD_FTP 1233
#define IDS_GALLERY_STEP_5 1237
#define IDS_GALLERY_OUTPUT_SUBTITLE 1239
#define IDS_NO_GALLERY_FOLDER 1264
#define IDS_CSS_PICK_FROM_SCREEN 1184
#define IDS_CSS_MORE_COLORS 1187
// The FTP upload: the upload dialog with its progress, the file-exists
// question, and their texts.
#define IDD_UPLOAD_FTP 272
#define IDC_FTP_SERVER 1162
#define IDC_FTP_PORT 1163
#define IDC_FTP_PATH 1164
#define IDC_FTP_LOGIN 1165
#define IDC_FTP_PASSWORD 1166
#define IDC_FTP_STATUS 1177
#define IDC_FTP_TOTAL 1178
#define IDC_FTP_FILE_PROGRESS 1284
#define IDC_FTP_TOTAL_PROGRESS 1285
#define IDC_FTP_UPLOAD 1286
#define IDC_FTP_CANCEL_UPLOAD 1287
#define IDD_FILE_EXISTS 276
#define IDC_EXISTING_FILE 1162
#define IDC_APPLY_FOR_ALL 1219
#define IDC_SKIP_FILE 1170
#define IDC_RESUME_FILE 1173
#define IDC_OVERWRITE_FILE 1287
#define IDS_UPLOAD_DONE 1266
#define IDS_FTP_CANNOT_CONNECT 1267
#define IDS_FTP_LOGON_ERROR 1268
#define IDS_FTP_ERROR_REPLY 1269
#define IDS_FTP_CONNECTING 1270
#define IDS_FTP_LOGGING_IN 1271
#define IDS_FTP_DISCONNECTED 1272
#define IDS_FTP_UPLOADING 1273
#define IDS_FILES_NOT_UPLOADED 2405
#define IDS_AND_MORE_FILES 2406
#define IDS_AND_ONE_MORE_FILE 2440
#define IDS_AND_MORE_FOLDERS_AND_FILES 2441
#define IDS_FIELD_CONTROL_CHARACTER 2407
// Why a file of the upload failed: the step, then the cause in words.
#define IDS_FTP_STEP_LOCAL_FILE 2472
#define IDS_FTP_STEP_STARTING 2473
#define IDS_FTP_STEP_SENDING 2474
#define IDS_FTP_STEP_CONFIRMING 2475
#define IDS_FTP_CONNECTION_CLOSED 2476
#define IDS_FTP_NO_ANSWER 2477
#define IDS_FTP_CONNECTION_REFUSED 2478
#define IDS_FTP_SERVER_ANSWERED 2479
#define IDS_FTP_TRANSFER_INCOMPLETE 2480
#define IDS_FTP_PARTLY_WRITTEN 2481
// What kept a folder of the upload from the server, and the upload's end.
#define IDS_FTP_FOLDER_NOT_MADE 2482
#define IDS_FTP_FOLDER_NOT_OPENED 2483
#define IDS_FTP_FOLDER_NOT_LEFT 2442
#define IDS_FTP_LAST_STEP_REFUSED 2443
#define IDS_FTP_LOCAL_FOLDER_UNREAD 2484
#define IDS_FTP_LOST_AFTER_LAST_FILE 2485
#define IDS_UPLOAD_NOT_COMPLETE 2486
// A server that has the whole file but has not yet finished taking it in.
#define IDS_FTP_AWAITING_SERVER 2530
#define IDS_FTP_SERVER_STILL_TAKING 2531
// A file whose copy on the server was found another size once confirmed.
#define IDS_FTP_SIZE_DIFFERS 2532
#define IDS_FTP_SENDING_AGAIN_REPLACES 2533
// The seconds of a long wait for the server, and the most it may last.
#define IDS_FTP_AWAITING_SERVER_SECONDS 2534
#define IDS_FTP_AWAITING_SERVER_MINUTES 2535
// A resume that found an earlier transfer still writing the server's copy.
#define IDS_FTP_AWAITING_EARLIER 2536
#define IDS_FTP_EARLIER_STILL_WRITING 2537
// A resume that found a copy larger than the file.
#define IDS_FTP_COPY_LARGER 2538
// The seconds of a wait for an earlier transfer, and its bound.
#define IDS_FTP_AWAITING_EARLIER_SECONDS 2539
#define IDS_FTP_AWAITING_EARLIER_MINUTES 2540
// A cancel that waits for the server's answers before the upload ends.
#define IDS_FTP_CANCELLING 2541
#define IDD_ABOUT 100
#define IDD_MAIN 102
#define IDD_STARTUP_IMAGES 203
#define IDD_STARTUP_MODE 226
#define IDR_THUMBNAIL_MENU 238
#define IDR_MAIN_ACCELERATORS 166
#define IDI_QUILLIX 128
#define IDP_SAVE_STYLE 153
#define IDP_ROTATE_CCW 154
#define IDP_ROTATE_CW 155
#define IDP_DELETE_STYLE 157
#define IDP_HELP 158
#define IDP_SAVE_AS 183
#define IDP_MOVE_UP 221
#define IDP_MOVE_DOWN 222
#define IDP_WEB 225
#define IDP_STARTUP_IMAGES_SIDE 233
#define IDP_BATCH_WIZARD 234
#define IDP_GALLERY_WIZARD 235
#define IDP_MAIL 236
#define IDP_REMOVE_ALL 239
#define IDP_STARTUP_GALLERY 240
#define IDP_STARTUP_BATCH 241
#define IDB_ABOUT 186
#define IDH_ABOUT 181
#define IDH_STARTUP_GALLERY 248
#define IDH_STARTUP_BATCH 249
// The main window's controls, commands and texts.
#define IDC_THUMBNAILS 1000
#define IDC_MAIN_PREVIEW 1015
#define IDC_OPTIONS_SHEET 1009
#define IDC_MIN_SIZE_MARKER 1011
#define IDC_STATUS_LINE 1250
#define IDC_RESULT_SIZE 1125
#define IDC_ADD_FOLDER 1010
#define IDC_ADD_FILES 1002
#define IDC_MOVE_UP 1244
#define IDC_MOVE_DOWN 1246
#define IDC_ROTATE_CCW 1016
#define IDC_ROTATE_CW 1018
#define IDC_REMOVE_FOLDER 1013
#define IDC_REMOVE_FILES 1014
#define IDC_STYLE_GROUP 1258
#define IDC_STYLE_BUTTON 1051
#define IDC_SAVE_STYLE 1049
#define IDC_DELETE_STYLE 1048
#define IDC_HELP_GROUP 1252
#define IDC_HELP_BUTTON 1086
#define IDC_WEB_BUTTON 1262
#define IDC_ZOOM_GROUP 1254
#define IDC_MAIN_ZOOM_OUT 1047
#define IDC_MAIN_ZOOM_IN 1042
#define IDC_ACTIONS_GROUP 1256
#define IDC_SAVE_AS 1136
#define IDC_MAIL 1171
#define IDC_GO 1001
#define IDC_GALLERY_GO 1166
#define ID_REMOVE_ALL 32772
#define ID_SET_GALLERY_NAMES 32774
#define IDS_ABOUT_MENU 101
#define IDS_MAIN_CAPTION 1146
#define IDC_STARTUP_BATCH_MODE 1264
#define IDC_STARTUP_GALLERY_MODE 1265
#define IDC_STARTUP_GALLERY_PICTURE 1268
#define IDC_STARTUP_BATCH_PICTURE 1269
#define IDC_STARTUP_GALLERY_TEXT 1270
#define IDC_STARTUP_BATCH_TEXT 1271
#define IDC_LOAD_GALLERY_PROJECT 64
#define IDC_START_LAST_SET 1152
#define IDC_START_BROWSE_FOLDER 1154
#define IDC_START_OPEN_FILES 1156
#define IDC_START_NO_IMAGES 1158
#define IDS_STARTUP_WIZARD 1241
#define IDS_STARTUP_STEP_1 1243
#define IDS_STARTUP_MODE_SUBTITLE 1245
#define IDS_STARTUP_STEP_2 1247
#define IDS_STARTUP_IMAGES_SUBTITLE 1249
#define IDC_ABOUT_PICTURE 1134
#define IDC_ABOUT_TEXT 1135
// The main window's preview result line.
#define IDS_RESULT_SIZE 1147
// The main window's commands: the help file's name, the single-image mail's
// failure, and Save Style's refusals of a name.
#define IDS_HELP_FILE 1145
#define IDS_CANNOT_SAVE_MAIL_IMAGE 1263
#define IDS_STYLE_NAME_EMPTY 2408
#define IDS_STYLE_NAME_SEPARATOR 2409
// What the user is told while a mail is handed over, and when the desktop
// cannot open a page or a file cannot be saved.
#define IDS_MAIL_HANDING_OVER 2490
#define IDS_CANNOT_OPEN 2491
#define IDS_CANNOT_SAVE_FILE 2492
// Why the preview shows no picture of the current photo, which Mail and
// Save As then tell; and why the temporary picture of a mail was not saved.
#define IDS_PREVIEW_NOT_READ 2741
#define IDS_PREVIEW_NOT_MADE 2742
#define IDS_CANNOT_MAIL 2743
#define IDS_CANNOT_SAVE_MAIL_IMAGE_BECAUSE 2744
#define IDS_NOT_ENOUGH_MEMORY 2745
// The preview while a Save As writes, and a save given up before it ended.
#define IDS_PREVIEW_AFTER_SAVE 2746
#define IDS_SAVE_AS_GIVEN_UP 2747
// The JPEG options dialog while it makes its picture; the main window while a
// run waits for a Save As still writing.
#define IDS_JPEG_MAKING_PREVIEW 2780
#define IDS_SAVE_AS_FINISHING 2781
// The main window while work it stopped has not ended yet.
#define IDS_WAITING_FOR_WORK 2790
// The settings store's troubles: a damaged file set aside, settings not saved.
#define IDS_SETTINGS_SET_ASIDE 2470
#define IDS_SETTINGS_NOT_WRITTEN 2471
// A picture the style names (marker, texture, mask) that cannot be read: what
// its page shows, the question before a run, and the reasons in words.
#define IDS_STYLE_FILES_UNREADABLE 2760
#define IDS_STYLE_FILE_NOT_READ 2761
#define IDS_MARKER_PICTURE 2762
#define IDS_TEXTURE_PICTURE 2763
#define IDS_MASK_PICTURE 2764
#define IDS_PNG_16_BIT_NOT_READ 2765
#define IDS_PNG_DEPTH_NOT_READ 2766
#define IDS_NOT_A_KNOWN_PICTURE 2767
#define IDS_PICTURE_DAMAGED 2768
#define IDS_NOT_A_REGULAR_FILE 2769
#define IDS_PICTURE_TOO_LARGE 2770
#define IDS_RUN_MADE_NOT_WHOLE 2830
#define IDS_PICTURE_END_MISSING 2831
#define IDS_STYLE_PICTURE_LEFT_OUT 2832
#define IDS_RUN_MADE 2833
#define IDS_PREVIEW_FILE_CUT_SHORT 2834
#define IDS_PREVIEW_FILE_DAMAGED 2835
#define IDS_SETTINGS_SET_ASIDE_WHILE_SAVING 2520
#define IDS_SETTINGS_UNREADABLE 2521
#define IDS_SETTINGS_DAMAGED_NOT_MOVED 2522
#define IDS_APP_TITLE 57344
