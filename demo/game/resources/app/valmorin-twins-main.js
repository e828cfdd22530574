// Demo bridge: the twin client's main process side (nothing to do in the demo).
