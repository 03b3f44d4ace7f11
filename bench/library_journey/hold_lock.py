"""Holds the database's write lock as another program would: python3 hold_lock.py <file> [seconds]"""
import sqlite3
import sys
import time

connection = sqlite3.connect(sys.argv[1], timeout=30, isolation_level=None)
connection.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
time.sleep(float(sys.argv[2]) if len(sys.argv) > 2 else 10)
connection.execute("ROLLBACK")
print("released", flush=True)
