// Resource ids of tarvik.ax, shared by tarvik.rc and the page's code.
#pragma once

#define IDD_YUVCODEC_PAGE 101
#define IDS_PAGE_TITLE 65000

#define IDC_BAYER_CONVERT 1003
#define IDC_BITS16 1004
#define IDC_BITS10 1005
#define IDC_BITS12 1006
#define IDC_BITS14 1007
#define IDC_BGAIN 1008
#define IDC_GGAIN 1009
#define IDC_RGAIN 1010
#define IDC_BGAIN_VALUE 1011
#define IDC_GGAIN_VALUE 1012
#define IDC_RGAIN_VALUE 1013
#define IDC_ALGO_3X3 1014
#define IDC_ALGO_5X5 1015
#define IDC_PATTERN_GBRG 1016
#define IDC_PATTERN_BGGR 1017
#define IDC_PATTERN_RGGB 1018
#define IDC_PATTERN_GRBG 1019
#define IDC_ONEPUSH 1020
