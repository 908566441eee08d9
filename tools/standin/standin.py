#!/usr/bin/env python3
"""Local stand-in of the vendor's services, for tests on loopback. See kwstandin/__main__.py."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kwstandin.__main__ import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
