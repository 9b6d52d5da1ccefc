// Class identifiers of the camera property pages of solmet.ax, for hosts and capture filters
// that list them.
#ifndef SOLMET_H
#define SOLMET_H

#include <windows.h>

// "Quor Video Proc Amp Property Page", for the capture filter.
static const GUID CLSID_VideoProcAmpPage = {
    0x7B0FBA56, 0xA074, 0x40D5, {0x81, 0xAE, 0x84, 0x97, 0xD2, 0x86, 0x0F, 0x9C}};
// "Quor Camera Control Property Page", for the capture filter.
static const GUID CLSID_CameraControlPage = {
    0x7B0FBA66, 0xA074, 0x40D5, {0x81, 0xAE, 0x84, 0x97, 0xD2, 0x86, 0x0F, 0x9C}};
// "Quor Stream Control Property Page", for the capture pin.
static const GUID CLSID_StreamControlPage = {
    0x7B0FBA76, 0xA074, 0x40D5, {0x81, 0xAE, 0x84, 0x97, 0xD2, 0x86, 0x0F, 0x9C}};

#endif  // SOLMET_H
