// Module entry of tarvik.ax: the class factory table, the filter mapper data and the exports.
#include "streams.h"
#include "tarvik_settings.h"
#include "yuvcodec.h"
#include "yuvprops.h"

namespace {

// The lookup result is dereferenced unchecked, so the kind must be one that FindPixelKind knows.
GUID SubtypeOf(tarvik::InputKind kind) {
  return tarvik::ToGuid<GUID>(tarvik::FindPixelKind(kind)->subtype);
}

// The input subtypes in the order the filter mapper lists them.
const GUID kInputSubtypes[] = {
    SubtypeOf(tarvik::kY422), SubtypeOf(tarvik::kY411), SubtypeOf(tarvik::kY444),
    SubtypeOf(tarvik::kY800), SubtypeOf(tarvik::kY160), SubtypeOf(tarvik::kRGB24),
};

// Each row points into kInputSubtypes by index, so a subtype added there also needs a row here;
// the pin's type count then follows from sizeof.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_Video, &kInputSubtypes[0]}, {&MEDIATYPE_Video, &kInputSubtypes[1]},
    {&MEDIATYPE_Video, &kInputSubtypes[2]}, {&MEDIATYPE_Video, &kInputSubtypes[3]},
    {&MEDIATYPE_Video, &kInputSubtypes[4]}, {&MEDIATYPE_Video, &kInputSubtypes[5]},
};

const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
};

// Writable arrays rather than literals, because the pin setup structure takes its name as a
// non-const pointer.
WCHAR kInputPinName[] = L"Input";
WCHAR kOutputPinName[] = L"Output";

const AMOVIESETUP_PIN kPins[] = {
    {kInputPinName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr,
     sizeof(kInputTypes) / sizeof(kInputTypes[0]), kInputTypes},
    {kOutputPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr,
     sizeof(kOutputTypes) / sizeof(kOutputTypes[0]), kOutputTypes},
};

// This merit keeps the graph builder from picking the filter by itself during automatic
// connection; an application has to add it explicitly.
const AMOVIESETUP_FILTER kFilterSetup = {
    &CLSID_YuvCodec, L"Zelk YUV Codec", MERIT_DO_NOT_USE, sizeof(kPins) / sizeof(kPins[0]), kPins,
};

// Only the filter's row carries setup data; the property page is created through its class id and
// has nothing to list with the filter mapper.
const CFactoryTemplate kTemplates[] = {
    {L"Zelk YUV Codec", &CLSID_YuvCodec, NewComObject<CYuvCodec>, nullptr, &kFilterSetup},
    {L"Zelk YUV Codec Property Page", &CLSID_YuvCodecPropertyPage,
     NewComObject<CYuvCodecProperties>, nullptr, nullptr},
};

}  // namespace

DSHOW_MODULE_EXPORTS(kTemplates)
