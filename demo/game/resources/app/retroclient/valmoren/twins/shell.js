// Demo bridge: the two session tabs of the twin client (empty in the demo).
