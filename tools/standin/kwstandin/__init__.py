"""Local stand-in of the vendor's services (loopback only, Python standard library only)."""
