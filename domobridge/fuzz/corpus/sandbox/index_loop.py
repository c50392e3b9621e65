i = 0
while i < len(config['views'][0]['cards']):
    config['views'][0]['cards'][i]['n'] = i
    i += 1
