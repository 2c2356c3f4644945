// The file browser: the user interface between start-up and shutdown.
#pragma once

// Shows the music folders and playlists, plays tracks through the list as the repeat mode
// says, and returns when the remote switches off or a key is typed on the console.
void Browse(void);
