// Demo bridge: the twin client's page side (nothing to do in the demo).
