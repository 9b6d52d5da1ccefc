// Registration of the module's classes: each table row as an in-process COM server, and each
// row with filter setup data with the filter mapper, in the row's category.
#pragma once

#include "factory.h"

// Registers (TRUE) or removes (FALSE) everything the module's table describes.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);
