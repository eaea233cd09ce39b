# Host side of the OVMF boot: filled in with the comparison test.
