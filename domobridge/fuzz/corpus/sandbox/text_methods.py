s = ' a  b '
t = s.split()
u = 'a,,b'.split(',')
w = 'ab'.split('')
x = 'straße'.upper()
y = '-'.join(['a', 'b'])
z = s.strip().lower()
q = s.startswith(' a') and s.endswith(' ')
