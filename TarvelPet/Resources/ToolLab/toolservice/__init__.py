"""The parts of the local tool service that server.py starts (docs/tool-service.md)."""
