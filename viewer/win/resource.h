// Resource and command identifiers of tarvik-view (the .rc file, the window and the tests that
// drive it with WM_COMMAND).
#pragma once

#define IDR_VIEWER_MENU 200
#define IDR_VIEWER_KEYS 201
#define IDD_VIEWER_ABOUT 210
#define IDC_ABOUT_TEXT 211

// Commands: menu items, shortcuts and the buttons of the same name.
#define IDM_SNAPSHOT 40001
#define IDM_SNAPSHOT_AS 40002
#define IDM_RECORD 40003
#define IDM_RECORD_AS 40004
#define IDM_FOLDER 40005
#define IDM_EXIT 40006
#define IDM_CAMERA_PAGES 40010
#define IDM_STREAM_PAGE 40011
#define IDM_CODEC_PAGE 40012
#define IDM_ONE_PUSH 40013
#define IDM_REFRESH 40014
#define IDM_ABOUT 40020
#define IDM_HISTOGRAM 40030
#define IDM_ZOOM_FIT 40031  // ... IDM_ZOOM_FIT + 4: 1:1, 2:1, 4:1, 8:1
#define IDM_ZOOM_1 40032
#define IDM_ZOOM_2 40033
#define IDM_ZOOM_4 40034
#define IDM_ZOOM_8 40035
#define IDM_FULL_SCREEN 40036
#define IDM_LEAVE_FULL_SCREEN 40037

// Controls of the main window.
#define IDC_CAMERA 1001
#define IDC_FORMAT 1002
#define IDC_FRAME_SIZE 1003
#define IDC_RATE 1004
#define IDC_BAYER 1005
#define IDC_KERNEL 1006
#define IDC_VIDEO 1010
#define IDC_STATUS 1011
