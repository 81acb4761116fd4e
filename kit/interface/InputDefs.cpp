#include "InputDefs.h"

#include <Display.h>

uint32 modifiers()
{
    return BPrivate::Display::Default()->Modifiers();
}
