// Control ids of the camera control page (dialog 3000) and the video proc amp page (dialog
// 3001) beside their feature rows, whose controls are in the row tables of feature_row.cpp.
#pragma once

#include "resource.h"

// Camera control page: trigger group and "Default".
#define IDC_TRIGGER_MODE 3053
#define IDC_EXTERNAL_TRIGGER 3054
#define IDC_SOFTWARE_TRIGGER 3055
#define IDC_TOGGLE_SOFTWARE_TRIGGER 3056
#define IDC_CAMERA_DEFAULT 3057
#define IDC_TRIGGER_PARAMETER_CAPTION 3120
#define IDC_TRIGGER_PARAMETER 3122
#define IDC_EXPOSURE_TIME 3123
#define IDC_EXPOSURE_INTERVAL 3124
#define IDC_ENABLE_TRIGGER 3125

// Video proc amp page: register box and "Default" (the white balance rows are row controls).
#define IDC_REGISTER_ADDRESS 3063
#define IDC_REGISTER_VALUE 3064
#define IDC_REGISTER_READ 3065
#define IDC_REGISTER_WRITE 3066
#define IDC_VIDEO_DEFAULT 3085
