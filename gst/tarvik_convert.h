// tarvikconvert: IIDC camera frames (packed YUV, mono, Bayer mosaics) to BGR through the core.
#pragma once

#include <gst/base/gstbasetransform.h>

G_BEGIN_DECLS

#define GST_TYPE_TARVIK_CONVERT (gst_tarvik_convert_get_type())
G_DECLARE_FINAL_TYPE(GstTarvikConvert, gst_tarvik_convert, GST, TARVIK_CONVERT, GstBaseTransform)

// The enum types of the properties.
GType gst_tarvik_bayer_get_type(void);
GType gst_tarvik_kernel_get_type(void);
GType gst_tarvik_data_bits_get_type(void);

GST_ELEMENT_REGISTER_DECLARE(tarvikconvert)

G_END_DECLS
