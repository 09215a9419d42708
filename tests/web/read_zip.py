# The outside judge of the page's zips: python3 read_zip.py ZIP prints, as
# JSON, what Python's zipfile makes of ZIP: "bad", the first entry whose CRC
# does not hold (null when all do), and "entries", each entry in order as
# [name, size, compression method, CRC-32, its bytes in base64].
import base64
import json
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({
        "bad": z.testzip(),
        "entries": [[i.filename, i.file_size, i.compress_type, i.CRC,
                     base64.b64encode(z.read(i)).decode()] for i in z.infolist()],
    }))
