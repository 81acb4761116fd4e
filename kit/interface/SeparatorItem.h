#pragma once

#include <MenuItem.h>

// A line between groups of items; never enabled.
class BSeparatorItem : public BMenuItem
{
public:
    BSeparatorItem();
    ~BSeparatorItem() override;

    void SetEnabled(bool enabled) override;
    void GetContentSize(float* width, float* height) override;
    void Draw() override;
};
