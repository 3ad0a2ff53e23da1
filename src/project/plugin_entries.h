// What the project container writer asks of the plug-ins: their own entries in the archive being
// written. The plug-in host fills this in; until then the silent default writes nothing.
#pragma once

#include "platform/unicode_string.h"

#include <vector>

class Zip_Write_File;

class Project_Plugin_Entries {
public:
    virtual ~Project_Plugin_Entries() = default;
    // Called while the archive is open, after every other entry: the plug-ins that take part add
    // their entries, and the plug-in folders of open_container (the container open now; empty or
    // a model file when none is) that no taking-part plug-in claims are carried over. Throws what
    // the zip writer throws.
    virtual void save_plugin_entries(Zip_Write_File& zip, const UnicodeString& open_container) {
        (void)zip;
        (void)open_container;
    }
    // The entries of open_container's packages the last save left out because they were
    // damaged (the save went on without them); emptied by the call.
    virtual std::vector<UnicodeString> take_left_out_entries() { return {}; }
};

// The plug-in entries writer that writes nothing.
Project_Plugin_Entries& silent_plugin_entries();
