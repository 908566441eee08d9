#pragma once

#include <juce_core/juce_core.h>

namespace plat
{
class Shell;
}

namespace kwcore
{
/** The application's settings folder. */
juce::File getSettingsFolder();

/** "Vestrane.properties" in the settings folder; the session user's copy when the process runs as another
    user and that copy exists, unless ownPath asks for the process user's own file. */
juce::File getSharedPropertiesFile (bool ownPath);

/** "Products.manifest" in the settings folder. */
juce::File getProductsManifestFile();

/** Shows a settings-folder file in the file manager when it exists ("./kw.log" and "kw.log" name the same
    file). Names that would leave the settings folder are refused. */
void openSettingsFolderFile (const juce::String& name);
void openSettingsFolderFile (const juce::String& name, plat::Shell& shell);

/** Whether the shared properties file changed since the previous call (see propertiesFileChanged (file)). */
bool propertiesFileChanged();
} // namespace kwcore
