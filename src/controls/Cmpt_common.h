// The shared look of the KV controls: the colour set and the small drawing functions.
#pragma once
