/*
 * Supplies the base archiving checks; validate_instantiation compares class names exactly, case
 * included, and a missing "class" field gives false.
 */
#include <Archivable.h>
#include <Message.h>

#include <cstring>

status_t BArchivable::Archive(BMessage* into, bool deep) const
{
    return into != NULL ? B_OK : B_BAD_VALUE;
}

bool validate_instantiation(BMessage* from, const char* className)
{
    const char* name = NULL;
    if (from == NULL || className == NULL || from->FindString("class", &name) != B_OK)
        return false;
    return strcmp(name, className) == 0;
}
