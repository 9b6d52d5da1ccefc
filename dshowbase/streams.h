// Everything of our DirectShow base classes in one include.
#pragma once

#include <dshow.h>

#include "combase.h"
#include "critsec.h"
#include "enums.h"
#include "factory.h"
#include "filter.h"
#include "inputpin.h"
#include "msgbox.h"
#include "module_exports.h"
#include "mtype.h"
#include "newobject.h"
#include "outputpin.h"
#include "persist.h"
#include "pin.h"
#include "propertypage.h"
#include "register.h"
#include "setup.h"
#include "source.h"
#include "transform.h"
