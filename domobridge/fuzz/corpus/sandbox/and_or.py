title = config['views'][1].get('title') or 'Untitled'
x = 0 and y
z = not not config
