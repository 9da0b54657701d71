// The disk image library: its parts live in the subfolders.
