// Gallery pages of the KV controls: colours, texts, panels, buttons, progress bar and edits.
#include "gallery.h"

#include <QtWidgets/QLabel>

namespace gallery {

void add_control_pages(Registry& registry)
{
    (void)registry;
}

}  // namespace gallery
