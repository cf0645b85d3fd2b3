#!/usr/bin/env python3
"""Lists a ZIP archive with Python's own reader, as JSON, so the tests check our archives
against a reader that shares no code with the writer."""
import base64
import json
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as zf:
    members = [
        {
            "name": info.filename,
            "method": info.compress_type,
            "date_time": list(info.date_time),
            "is_dir": info.is_dir(),
            "data": base64.b64encode(zf.read(info)).decode("ascii"),
        }
        for info in zf.infolist()
    ]
    bad = zf.testzip()
json.dump({"members": members, "bad_member": bad}, sys.stdout)
