/*
 * Accounts for absent remote ports with one greyed menu line naming the awaited service.
 */
#include "ZMidiServiceItem.h"

#include <Menu.h>
#include <MenuItem.h>
#include <MidiRoster.h>
#include <String.h>

void ZMidiServiceItem::AddIfWaiting(BMenu& menu)
{
    BString awaited;
    // The roster is checked first; without one, nothing is added.
    if (BMidiRoster::MidiRoster() == NULL || BMidiRoster::ServiceReachable(&awaited))
        return;
    BString label("No MIDI service: waiting for ");
    label << awaited;
    BMenuItem* item = new BMenuItem(label.String(), NULL);
    item->SetEnabled(false);
    menu.AddItem(item);
}
