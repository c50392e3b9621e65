x = 'a'.__class__()
y = 'a'.format()
z = __import__('os')
print(1)
