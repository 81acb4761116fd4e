#include "TarvoMixMenu.h"

#include <InterfaceDefs.h>
#include <MenuItem.h>
#include <Message.h>

TarvoMixMenu::TarvoMixMenu() : BMenu("Mix", B_ITEMS_IN_COLUMN)
{
    AddItem(new BMenuItem("Panic", new BMessage(kPanic), 'P', B_COMMAND_KEY));
}
