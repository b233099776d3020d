#pragma once
// Filling the Configs tab's ten fields from one configuration, as a tab change, the selector, creating and
// deleting a configuration do it.
namespace orrimo {

class Window1;

enum class ConfigsLoad {
    // Entering the tab or choosing in its selector: the install button follows the server and path, a
    // Local-mode folder is resolved, and the server browser lists the configuration's folder.
    ShowAndList,
    // Creating or deleting a configuration: the fields are set and the server browser is emptied, not listed.
    ShowOnly,
};

// Fills the Configs fields from configuration c (checked) and makes it the one the tab shows
// (previous_Pup_IPHP). Setting Pup_Protocole runs its change handler, so the controls shown fit the mode.
void LoadConfigsFields(Window1& w, int c, ConfigsLoad how);

} // namespace orrimo
