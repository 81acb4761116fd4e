#include "TarvoControlMenu.h"

#include <InterfaceDefs.h>
#include <MenuItem.h>
#include <Message.h>
#include <ZMidiRosterAgent.h>

#include "TarvoControlMessages.h"

TarvoControlMenu::TarvoControlMenu()
    : BMenu("Control", B_ITEMS_IN_COLUMN),
      fLearn(new BMenuItem("Learn", new BMessage(kLearnControl), 'L', B_COMMAND_KEY)),
      fBindings(new BMenu("Bindings", B_ITEMS_IN_COLUMN)),
      fClear(new BMenuItem("Clear Bindings", new BMessage(kClearBindings))),
      fInput(new BMenu("Control Input", B_ITEMS_IN_COLUMN)),
      fOutput(new BMenu("Control Output", B_ITEMS_IN_COLUMN))
{
    AddItem(fLearn);
    AddItem(fBindings);
    AddItem(fClear);
    AddSeparatorItem();
    AddItem(fInput);
    AddItem(fOutput);
}

void TarvoControlMenu::SetTarget(BHandler* controls)
{
    fLearn->SetTarget(controls);
    fClear->SetTarget(controls);
}

void TarvoControlMenu::Update(const std::vector<TarvoBinding>& bindings, bool learning,
                              int32 consumer, int32 producer)
{
    fLearn->SetMarked(learning);
    fClear->SetEnabled(!bindings.empty());
    fBindings->RemoveItems(0, fBindings->CountItems(), true);
    for (const TarvoBinding& binding : bindings) {
        auto* item = new BMenuItem(binding.Describe().c_str(), nullptr);
        item->SetEnabled(false);
        fBindings->AddItem(item);
    }
    if (bindings.empty()) {
        auto* item = new BMenuItem("None", nullptr);
        item->SetEnabled(false);
        fBindings->AddItem(item);
    }

    fInput->RemoveItems(0, fInput->CountItems(), true);
    fOutput->RemoveItems(0, fOutput->CountItems(), true);
    if (ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent()) {
        agent->CreateProducerMenu(*fInput, consumer, kRemotePorts);
        agent->CreateConsumerMenu(*fOutput, producer, kRemotePorts);
    }
}
