// Every text the camera pages show in a message box, exactly as users know them.
#pragma once

namespace campages {

// Stream control page.
constexpr const char kMsgNoPropertySet[] = "Failed IID_IKsPropertySet\n";
constexpr const char kMsgNoStreamConfig[] = "Failed QeuryInterface PropertySet\n";
constexpr const char kMsgSetFormatFailed[] = "SetFormat Failed\n";
constexpr const char kMsgChannelZero[] = "Channel 0 is not used\n";

// Format_7 group.
constexpr const char kMsgCheckStart[] = "Check Start position\n";
constexpr const char kMsgCheckEnd[] = "Check End position\n";
constexpr const char kMsgSizeRange[] = "Size must exist between MAX size and MIN size.\n";
constexpr const char kMsgPacketRange[] = "Size must exist between MAX packet and MIN packet.\n";

// Camera control page.
constexpr const char kMsgCheckAutoFailed[] = "Check Auto Failed\n";
constexpr const char kMsgCheckFeatureFailed[] = "Check Feature Failed\n";
constexpr const char kMsgSoftwareChecked[] = "Software trigger Checked\n";
constexpr const char kMsgExternalChecked[] = "External trigger Checked\n";
constexpr const char kMsgImageCountRange[] = "\"# of image\" range is 1 ~ 15\n";
constexpr const char kMsgExposureRange[] = "\"Exposure time\" range is 1 ~ 64000\n";
constexpr const char kMsgIntervalRange[] = "\"Exposure time interval\" range is 1 ~ 64000\n";
constexpr const char kMsgParameterRange[] = "\"Parameter\" range is 2 ~ 255\n";

// Video proc amp page.
constexpr const char kMsgFeatureSetFailed[] = "Feature Set Failed\n";
// The register box takes one to eight hexadecimal digits and nothing else.
constexpr const char kMsgAddressNotHex[] =
    "\"Register Address\" must be 1 ~ 8 hexadecimal digits\n";
constexpr const char kMsgValueNotHex[] = "\"Register Value\" must be 1 ~ 8 hexadecimal digits\n";

}  // namespace campages
