"""Drawing helpers for tools/make_skin_images.py: PNG output, a canvas, a TrueType reader."""
