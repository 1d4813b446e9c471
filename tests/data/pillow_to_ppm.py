# tests/data/pillow_to_ppm.py: Pillow's decoding of one picture file as a binary PPM on standard output.
import sys

from PIL import Image

with Image.open(sys.argv[1]) as picture:
    rgb = picture.convert("RGB")
    sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % rgb.size + rgb.tobytes())
