# SPDX-License-Identifier: MIT
"""The tool's request and its printed result, written with python3-websockets.

Usage: pythonclient.py URL REQUEST. Sends REQUEST, renders the answer as
pelrixaccess does and prints it; exits 1 when the connection fails.
"""
import asyncio
import json
import ssl
import sys

import websockets


def text(value):
    return value if isinstance(value, str) else ""


def member(value, name):
    return value.get(name) if isinstance(value, dict) else None


def render(answer):
    if isinstance(answer, dict) and "error" in answer:
        return "Error: " + text(member(answer["error"], "message"))
    result = member(answer, "result")
    command = text(member(result, "command"))
    if command in ("accept", "deny"):
        return text(member(result, "ipAddress")) + ": " + text(member(result, "message"))
    if command == "list":
        data = member(result, "data")
        return "".join(text(address) + "\n" for address in data) if isinstance(data, list) else ""
    return text(member(result, "message"))


async def exchange(url, request):
    async with websockets.connect(url, ssl=ssl.create_default_context(), max_size=None,
                                  compression=None) as socket:
        await socket.send(request)
        return await socket.recv()


def main():
    url, request = sys.argv[1:3]
    try:
        message = asyncio.run(exchange(url, request))
    except (OSError, websockets.exceptions.WebSocketException):
        print("Error: Cannot connect to Pelrix service.")
        return 1
    try:
        answer = json.loads(message)
    except ValueError:
        answer = {}
    output = render(answer)
    if output:
        sys.stdout.write(output + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
